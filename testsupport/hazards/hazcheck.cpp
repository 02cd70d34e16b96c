// hazcheck: the MIPS I hazard checker as a command, for scripts that run
// assembled programs.  Test-only.
//
//   hazcheck OBJECT [OBJDUMP-FLAGS]
//   hazcheck -m OBJDUMP-FLAGS OBJECT...
//
// Prints every hazard of the objects' text and exits 1 when there is one,
// 2 when an object could not be read.  The second form lists all the
// objects through one objdump run, for scripts that check many.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/hazards.h"

namespace {

int judge(const std::string &object, const std::vector<oracle::Line> &lines) {
  const auto found = hazards::check(lines);
  if (found.empty()) return 0;
  std::fprintf(stderr, "hazcheck: %s\n%s", object.c_str(), hazards::describe(found).c_str());
  return 1;
}

// objdump heads each file's listing with "NAME:     file format ...": the
// listing is cut there, and an object whose head is missing was not read.
int check_many(const std::string &flags, const std::vector<std::string> &objects) {
  std::string command = "mips-linux-gnu-objdump -d -z -M gpr-names=numeric " + flags;
  for (const std::string &o : objects) command += " " + o;
  const std::string out = oracle::run(command + " 2>/dev/null");
  std::vector<std::string> parts(objects.size());
  std::vector<bool> seen(objects.size(), false);
  size_t current = objects.size();
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t head = line.find(":     file format ");
    if (head != std::string::npos) {
      current = objects.size();
      for (size_t k = 0; k < objects.size(); ++k)
        if (!seen[k] && line.compare(0, head, objects[k]) == 0 && head == objects[k].size()) {
          current = k;
          seen[k] = true;
          break;
        }
      continue;
    }
    if (current < objects.size()) parts[current] += line + "\n";
  }
  int status = 0;
  for (size_t k = 0; k < objects.size(); ++k) {
    if (!seen[k]) {
      std::fprintf(stderr, "hazcheck: cannot read %s\n", objects[k].c_str());
      status = 2;
      continue;
    }
    if (judge(objects[k], oracle::parse_objdump(parts[k])) && status == 0) status = 1;
  }
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 4 && std::string(argv[1]) == "-m")
    return check_many(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (argc < 2 || argc > 3 || std::string(argv[1]) == "-m") {
    std::fprintf(stderr, "usage: hazcheck OBJECT [OBJDUMP-FLAGS]\n       hazcheck -m OBJDUMP-FLAGS OBJECT...\n");
    return 2;
  }
  const std::string flags = argc == 3 ? argv[2] : "";
  const auto lines = hazards::listing(argv[1], flags);
  if (lines.empty()) {
    // An object without instructions has no hazard; one objdump cannot
    // read is an error.
    int status = 0;
    oracle::run("mips-linux-gnu-objdump -h " + flags + " " + argv[1] + " > /dev/null 2>&1", &status);
    if (status == 0) return 0;
    std::fprintf(stderr, "hazcheck: cannot read %s\n", argv[1]);
    return 2;
  }
  return judge(argv[1], lines);
}
