// One file of a bmp16-convert batch: what it becomes, and its conversion.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "apps/convert_options.h"
#include "screen/file_list.h"

namespace bmp16 {

struct ConvertTask {
  std::string input;   // as given on the command line
  std::string output;  // a path, or "-" for standard output
  OutputFormat format = OutputFormat::kPng;
  // --screen: the keys typed at the viewer's name prompt, and the listing of the
  // input's folder as it was before the batch began.
  std::string typed_name;
  const Listing* listing = nullptr;
  std::string refusal;  // set when planning found that it cannot be converted
};

struct ConvertPlan {
  std::vector<ConvertTask> tasks;
  std::deque<Listing> listings;  // one per folder, for --screen; tasks point into it
};

// The task of every FILE. False with `usage_error` set when the options do
// not fit together (several files and an output that is not a directory).
bool plan_conversion(const ConvertOptions& options, ConvertPlan& plan, std::string& usage_error);

struct FileReport {
  bool converted = false;
  std::string messages;  // lines for standard error, each ending in '\n'
};

// The report of a file that failed with `message` (a reason, made safe for a terminal here).
FileReport failure_report(const ConvertTask& task, const std::string& message);

// Converts one file in this thread, on a fresh program, and writes its output;
// the best palette's search may share its work among `threads`.
FileReport convert_file(const ConvertTask& task, const ConvertOptions& options, int threads = 1);

// The keys a person types at the viewer's name prompt to open `name` in
// its folder, Enter included (keys_for_name). Nothing when the prompt cannot
// give it back: it does not end in ".bmp" ignoring case, or no typing gives it.
std::optional<std::string> typed_name_for(const std::string& name);

}  // namespace bmp16
