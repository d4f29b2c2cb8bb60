// The four analyses of kq-analyze on a recording, each as a readable report or JSON, or the
// one line that says why there is none.
#ifndef KQ_ANALYZE_REPORT_H
#define KQ_ANALYZE_REPORT_H

#include <string>

#include "analysis/outcome.h"
#include "recording.h"

namespace kq::analyze {

struct Options {
  std::string command;  // mag, allan, accel, check
  std::string path;
  bool json = false;
  double rateHz = 0;      // 0: from the arrival times
  Ranges ranges;          // full scales given by the user; 0 takes the recording's
  std::string noiseFile;  // allan: where to write the SI noise file
};

// The ranges in force: the user's where given, else the recording's.
Ranges RangesOf(const Recording& r, const Options& o);

analysis::Outcome<std::string> MagReport(const Recording& r, const Options& o);
analysis::Outcome<std::string> AllanReport(const Recording& r, const Options& o);
analysis::Outcome<std::string> AccelReport(const Recording& r, const Options& o);
analysis::Outcome<std::string> CheckReport(const Recording& r, const Options& o);

// The report of o.command, or kBadInput for an unknown command.
analysis::Outcome<std::string> Report(const Recording& r, const Options& o);

}  // namespace kq::analyze

#endif  // KQ_ANALYZE_REPORT_H
