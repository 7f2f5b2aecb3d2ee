// The conversion core that every front end uses: texout and texin (through shell/), texbatch,
// the fuzzers and the tests. Nothing here prints, keeps global state or, except the file
// functions, touches the file system, so many conversions may run at once on as many threads.
//
// How a front end uses it:
// - One file to one file, as texout and texin do: exportFile / importFile (convert/convert.h). The
//   input is read in full and closed before the output is written beside it, whole or not at all.
//   The Report tells how it went; a Progress is told once the header has been judged, before the
//   pixel work, so that a front end may show the details while a large image converts.
// - Bytes in memory: exportImg(file, variant) and importTga(file, variant, compressed) run both
//   stages and leave the output in the job as pieces (tgaPieces, imgPieces) that refer to the
//   job's buffers and to the input, which must outlive them; joinPieces makes them one buffer,
//   platform::writeFile writes them.
// - A picture decoded elsewhere (another TGA form, PNG): importPixels takes 32-bit BGRA pixels,
//   bottom row first, and gives byte for byte the IMG file texin would write for that picture.
// - The steps apart: startExport / startImport judge the header alone (checkTgaHeader and
//   checkImage are their checks), inputNeed says how much of the input the second stage reads,
//   finishExport / finishImport do the pixel work; formats::detectVariant tells an IMG file's
//   variant from its signature, formats::parseTgaHeader reads a TGA header's fields.
// Every refusal is a Result in job.report; result == Result::converted means an output is ready.
#pragma once

#include "convert/buffer.h"
#include "convert/convert.h"
#include "convert/export.h"
#include "convert/files.h"
#include "convert/import.h"
#include "convert/report.h"
#include "formats/img.h"
#include "formats/tga.h"
#include "platform/files.h"
