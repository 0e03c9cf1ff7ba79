// The sample printer line and sample job (samples/printer_line.json and
// samples/job.json), built into the program: the workbench uses them when
// no file is given.
//
// Thread safety: immutable data; thread-safe.

#ifndef TOOLS_WORKBENCH_SAMPLES_H_
#define TOOLS_WORKBENCH_SAMPLES_H_

#include <string_view>

namespace kelv::workbench {

// How diagnostics and headers name the built-in files.
inline constexpr const char* kSampleRulesName = "built-in printer_line.json";
inline constexpr const char* kSampleJobName = "built-in job.json";

// The texts of the two files, valid for the program's lifetime.
std::string_view SampleRules();
std::string_view SampleJob();

}  // namespace kelv::workbench

#endif  // TOOLS_WORKBENCH_SAMPLES_H_
