// A simulated video extension for tests, never linked by an installed
// program.  It answers from a configuration, records every call (in memory
// and, when a log is named, one line per call), and "renders" by painting a
// pattern and queueing the video event a server would send.
//
// Its choices where the real extension's are unknown:
//   - event base 120 (Xvfb's extensions leave 112 to 127 free), error base 200;
//   - the pattern: a checkerboard of 8 x 8 cells over the video area, the
//     cell at the area's top-left corner in the screen's black, the others
//     alternating with the screen's white;
//   - capability word 4 and words 11 to 38 are 0 unless configured;
//   - the status word (third word of the status reply) is 1 while rendering
//     plus 2 while grabbed;
//   - the event words: first the video channel, third the frame rate, fourth
//     the number of video events sent so far (this one included);
//   - a render with an empty area only changes the frame rate: it paints
//     nothing and sends no event.
//
// Configuration file, one setting a line ("#" starts a comment):
//   present 0|1            event_base N          error_base N
//   max_video N  signal N  word4 N  word N V (for V in words 11 to 38)
//   min_size W H   max_size W H   increment W H
//   frame_rates R...       fail CALL...          log PATH
// where CALL is one of QueryExtension QueryVideo RenderVideo StopVideo
// GrabVideo UngrabVideo SelectInput GetVideoStatus.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/xquonvideo.h"

namespace xquon_sim {

struct Config {
  bool present = true;
  int event_base = 120;
  int error_base = 200;
  int max_video = 1;
  int signal = 1;
  int word4 = 0;
  int min_width = 64, min_height = 64;
  int max_width = 640, max_height = 480;
  int width_inc = 8, height_inc = 8;
  int words11[28] = {};
  std::vector<signed char> frame_rates = {30, 15, 10};
  std::set<std::string> fail;  // calls that fail, by name as above
  std::string log;             // file that gets one line per call
};

struct Call {
  std::string name;
  std::vector<long> args;  // the numeric arguments after the display
};

// Replaces the configuration and forgets recorded calls and video state.
void configure(const Config &config);
// Reads a configuration file; false with `error` set when it is malformed.
bool load(const std::string &path, std::string &error);

const std::vector<Call> &calls();
void clear_calls();

}  // namespace xquon_sim
