#!/usr/bin/env python3
"""Rewrites a zip with its entries in sorted order and nothing of the build machine in them.

CPack's archive writer lists the staged files in the order the file system returns them and
stores the builder's user and group ids; both differ between machines. The entries, their
contents, modes and one date stay the same.
    normalize-zip.py ARCHIVE SOURCE_DATE_EPOCH
"""
import sys
import time
import zipfile

path, epoch = sys.argv[1], int(sys.argv[2])
date = time.gmtime(max(epoch, 315532800))[:6]  # a zip date cannot be before 1980
with zipfile.ZipFile(path) as old:
    entries = [(info, old.read(info)) for info in sorted(old.infolist(), key=lambda i: i.filename)]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as new:
    for old_info, data in entries:
        info = zipfile.ZipInfo(old_info.filename, date)
        info.create_system = 3  # Unix, so that the mode below is read
        info.external_attr = old_info.external_attr & 0xFFFF0000
        info.compress_type = zipfile.ZIP_DEFLATED
        new.writestr(info, data)
