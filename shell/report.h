// The framed console of texout and texin drawn from a conversion's report: the notices, the
// details block, the refusal, each as the block it has always been, at the moment it is known.
#pragma once

#include <cstddef>

#include "convert/files.h"
#include "convert/report.h"
#include "shell/console.h"
#include "shell/entry.h"

namespace shell {

// What of one report is on the console already. Printing the report again prints only what has
// been added to it since.
struct ReportPrinter {
  Console* console = nullptr;
  std::size_t noticesShown = 0;
  bool detailsShown = false;
  bool resultShown = false;
};

void printReport(ReportPrinter& printer, const convert::Report& report);

// Prints the report as it grows.
convert::Told progressOn(ReportPrinter& printer);

// The tools' converters: one file converted, the report printed as it comes, true when the
// output was written.
bool exportToConsole(const Request& request, Console& console);
bool importToConsole(const Request& request, Console& console);

}  // namespace shell
