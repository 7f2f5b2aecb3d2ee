/*
 * Turns a conversion's report into framed console blocks, and joins the converters to the shell.
 * The same report can be printed several times as the work advances: progressOn hands the
 * conversion a callback into printReport, and the export and import functions call it once more at
 * the end. The ReportPrinter carries what has already been shown from call to call, so each call
 * adds only what is new. Both functions return true only for a converted result.
 */
#include "shell/report.h"

#include <string_view>

#include "shell/texts.h"

namespace shell {
namespace {

using convert::Direction;
using convert::Notice;
using convert::Result;

// A converted result has no text and falls through to the empty return; printReport tests for it
// first, so no empty frame is printed. Without a default label, a compiler that warns about
// unhandled enumerators can point out a Result that has no text here.
std::string_view resultText(Result result) {
  switch (result) {
    case Result::converted:
      break;
    case Result::pathTooShort:
      return texts::kPathTooShort;
    case Result::cannotOpen:
      return texts::kOpenFailed;
    case Result::notXbox:
      return texts::kNotXbox;
    case Result::sideTooLarge:
      return texts::kSideTooLarge;
    case Result::imageTooLarge:
      return texts::kImageTooLarge;
    case Result::paletteTooLarge:
      return texts::kPaletteTooLarge;
    case Result::canvasUntileable:
      return texts::kCanvasUntileable;
    case Result::notThirtyTwoBit:
      return texts::kNot32Bit;
    case Result::notTrueColor:
      return texts::kNotTrueColor;
    case Result::tooManyColors:
      return texts::kTooManyColors;
    case Result::noMemory:
      return texts::kNoMemory;
    case Result::writeFailed:
      return texts::kWriteFailed;
  }
  return {};
}

void printNotice(Console& console, Notice notice) {
  switch (notice) {
    case Notice::notPcSignature:
      printBlock(console, Block::boxed, {textLine(texts::kNotPc)});
      return;
    case Notice::checkingXbox:
      printBlock(console, Block::message, {textLine(texts::kCheckingXbox)});
      return;
    case Notice::indexPastPalette:
      printBlock(console, Block::message, {textLine(texts::kIndexPastPalette)});
      return;
  }
}

// texout's block continues the Xbox checking block's frame, so only its PC form is boxed; texin's
// stands after a bare line end.
void printDetails(Console& console, const convert::Details& details) {
  const bool pc = details.variant == formats::Variant::pc;
  if (details.direction == Direction::imgToTga) {
    printBlock(console, pc ? Block::boxed : Block::message,
               {textLine(pc ? texts::kExportPcTitle : texts::kExportXboxTitle), blankLine(),
                detailLine(texts::kExportWidth, details.width),
                detailLine(texts::kExportHeight, details.height),
                detailLine(texts::kExportSize, details.imageSize)});
    return;
  }
  print(console, "\n");
  printBlock(console, Block::boxed,
             {textLine(pc ? texts::kImportPcTitle : texts::kImportXboxTitle), blankLine(),
              detailLine(texts::kImportWidth, details.width),
              detailLine(texts::kImportHeight, details.height),
              detailLine(texts::kImportCompressed, details.paletted ? 1 : 0),
              detailLine(texts::kImportSize, details.imageSize)});
}

formats::Variant variantOf(const Request& request) {
  return request.pc ? formats::Variant::pc : formats::Variant::xbox;
}

}  // namespace

// May be called again with a fuller report. noticesShown is an index into report.notices, so
// notices must only be appended between calls with one printer: inserting or removing one would
// repeat or skip a block.
void printReport(ReportPrinter& printer, const convert::Report& report) {
  Console& console = *printer.console;
  // The pixel work's notice (indices past the palette) follows the details; the header's
  // notices precede them.
  const auto printNotices = [&] {
    for (; printer.noticesShown < report.notices.size(); ++printer.noticesShown) {
      const Notice notice = report.notices[printer.noticesShown];
      // Returning leaves noticesShown at this notice, so the call after the details resumes with
      // it. With checkingXbox and indexPastPalette both waiting, the first pass prints number 0
      // and stops at 1, the details follow, and the second pass prints number 1. A report without
      // details has nothing to wait for, so the notice is printed at once.
      if (notice == Notice::indexPastPalette && report.hasDetails && !printer.detailsShown) return;
      printNotice(console, notice);
    }
  };
  printNotices();
  if (report.hasDetails && !printer.detailsShown) {
    printDetails(console, report.details);
    printer.detailsShown = true;
  }
  printNotices();
  if (report.result != Result::converted && !printer.resultShown) {
    printBlock(console, Block::message, {textLine(resultText(report.result))});
    printer.resultShown = true;
  }
}

// The callback holds a reference to the printer, not a copy, so that its progress is still known
// to the closing printReport. The printer must therefore outlive every call of it.
convert::Told progressOn(ReportPrinter& printer) {
  return [&printer](const convert::Report& report) { printReport(printer, report); };
}

// texout's and texin's outputs are named from the input's path, which must hold the characters
// the name replaces.
bool exportToConsole(const Request& request, Console& console) {
  ReportPrinter printer{&console};
  convert::Report report;
  if (!convert::namesOutput(request.path, convert::kMinExportPath)) {
    convert::refuse(report, Result::pathTooShort);
  } else {
    report = convert::exportFile(request.path, convert::exportName(request.path),
                                 variantOf(request), progressOn(printer));
  }
  // Prints whatever the callback has not shown yet. On a path that is too short no conversion ran,
  // so this call does all the printing.
  printReport(printer, report);
  return report.result == Result::converted;
}

bool importToConsole(const Request& request, Console& console) {
  ReportPrinter printer{&console};
  convert::Report report;
  if (!convert::namesOutput(request.path, convert::kMinImportPath)) {
    convert::refuse(report, Result::pathTooShort);
  } else {
    report = convert::importFile(request.path, convert::importName(request.path, request.pc),
                                 variantOf(request), request.paletted, progressOn(printer));
  }
  printReport(printer, report);
  return report.result == Result::converted;
}

}  // namespace shell
