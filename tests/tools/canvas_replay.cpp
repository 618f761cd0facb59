// Replays a recorded canvas command stream onto a transparent image and writes it as a PNG, so
// that tests can put the replayer's pixels beside a browser's.
//
//   canvas_replay [--mutant NAME] stream.json out.png [stream.json out.png ...]
//   canvas_replay --measure FONT_KEY TEXT [TEXT ...]
//
// A stream is {"width": W, "height": H, "ops": [...], "strings": [...]}, the ops as
// command-context.js writes them and the strings in the order they were interned. A mutant
// rewrites the stream before the replay, to show that the comparison notices that fault.
// --measure prints the metrics the page host's measureText gives for each text, as JSON.
#include <cairo.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "shell/page_host/canvas/intern_table.h"
#include "shell/page_host/canvas/opcodes.h"
#include "shell/page_host/canvas/replayer.h"
#include "shell/page_host/canvas/text_runs.h"

namespace canvas = shell::page_host::canvas;
using canvas::Op;

namespace {

// A mutant's change to one command: returns false to drop it.
using Mutation = bool (*)(int op, double* args);

const std::map<std::string, Mutation> k_mutants = {
    {"no-shadow", [](int op, double* a) { if (op == static_cast<int>(Op::ShadowColor)) a[3] = 0; return true; }},
    {"no-blur", [](int op, double*) { return op != static_cast<int>(Op::ShadowBlur); }},
    {"no-clip", [](int op, double*) { return op != static_cast<int>(Op::Clip); }},
    {"no-global-alpha", [](int op, double*) { return op != static_cast<int>(Op::GlobalAlpha); }},
    {"curve-control", [](int op, double* a) { if (op == static_cast<int>(Op::QuadraticCurveTo)) a[1] += 0.6; return true; }},
    {"line-width", [](int op, double* a) { if (op == static_cast<int>(Op::LineWidth)) a[0] *= 1.5; return true; }},
};

std::vector<double> mutated(const std::vector<double>& ops, Mutation mutate) {
  std::vector<double> out;
  out.reserve(ops.size());
  for (std::size_t i = 0; i < ops.size();) {
    const int argc = canvas::op_argc(ops[i]);
    if (argc < 0 || i + 1 + static_cast<std::size_t>(argc) > ops.size()) {
      out.insert(out.end(), ops.begin() + static_cast<std::ptrdiff_t>(i), ops.end());
      break;
    }
    std::vector<double> command(ops.begin() + static_cast<std::ptrdiff_t>(i),
                                ops.begin() + static_cast<std::ptrdiff_t>(i + 1 + argc));
    if (mutate(static_cast<int>(ops[i]), command.data() + 1)) out.insert(out.end(), command.begin(), command.end());
    i += 1 + static_cast<std::size_t>(argc);
  }
  return out;
}

bool replay_file(const std::string& in, const std::string& out, Mutation mutate) {
  std::ifstream file(in);
  if (!file) {
    std::cerr << "[glimra] canvas_replay: cannot read " << in << "\n";
    return false;
  }
  const nlohmann::json stream = nlohmann::json::parse(file, nullptr, false);
  if (stream.is_discarded() || !stream.contains("ops")) {
    std::cerr << "[glimra] canvas_replay: " << in << " is not a command stream\n";
    return false;
  }
  std::vector<double> ops = stream["ops"].get<std::vector<double>>();
  if (mutate) ops = mutated(ops, mutate);
  canvas::InternTable strings;
  for (const auto& s : stream.value("strings", nlohmann::json::array())) strings.intern(s.get<std::string>());

  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, stream.value("width", 200), stream.value("height", 200));
  cairo_t* cr = cairo_create(image);
  canvas::Replayer replayer;
  replayer.replay(cr, ops.data(), ops.size(), strings);
  cairo_destroy(cr);
  const bool written = cairo_surface_write_to_png(image, out.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  if (!replayer.fault().empty()) std::cerr << "[glimra] canvas_replay: " << in << ": " << replayer.fault() << "\n";
  if (!written) std::cerr << "[glimra] canvas_replay: cannot write " << out << "\n";
  return written && replayer.fault().empty();
}

int measure(const std::string& font, const std::vector<std::string>& texts) {
  canvas::TextRuns runs;
  nlohmann::json out = nlohmann::json::object();
  for (const auto& text : texts) {
    const canvas::TextMeasure& m = runs.run(font, text).measure;
    out[text] = {{"width", m.width},
                 {"actualBoundingBoxLeft", m.left},
                 {"actualBoundingBoxRight", m.right},
                 {"actualBoundingBoxAscent", m.ascent},
                 {"actualBoundingBoxDescent", m.descent},
                 {"fontBoundingBoxAscent", m.font_ascent},
                 {"fontBoundingBoxDescent", m.font_descent},
                 {"emHeightAscent", m.em_ascent},
                 {"emHeightDescent", m.em_descent}};
  }
  std::cout << out.dump() << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--measure") return measure(args[1], {args.begin() + 2, args.end()});
  Mutation mutate = nullptr;
  if (args.size() >= 2 && args[0] == "--mutant") {
    const auto found = k_mutants.find(args[1]);
    if (found == k_mutants.end()) {
      std::cerr << "[glimra] canvas_replay: no mutant " << args[1] << "\n";
      return 2;
    }
    mutate = found->second;
    args.erase(args.begin(), args.begin() + 2);
  }
  if (args.empty() || args.size() % 2 != 0) {
    std::cerr << "usage: canvas_replay [--mutant NAME] stream.json out.png [...]\n";
    return 2;
  }
  bool ok = true;
  for (std::size_t i = 0; i < args.size(); i += 2) ok = replay_file(args[i], args[i + 1], mutate) && ok;
  return ok ? 0 : 1;
}
