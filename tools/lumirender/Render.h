#pragma once

// lumirender: plays a held chord or a MIDI file through the vocoder engine with a speech
// modulator on its side-chain, and writes the result as a stereo WAV.

#include <ostream>
#include <string>
#include <vector>

namespace Norvane::Tools {

// Runs the renderer with the command-line arguments (without the program name). `programDir`
// is the folder of the executable: the default library and data are found there, never in the
// current folder. Returns the process status: 0 on success (--help: the usage on `out`), 1 after
// a reported error, 2 on a usage error (the usage on `err`). A render that had to clip samples
// succeeds with a warning on `err`.
int RunLumirender(const std::vector<std::string>& args, const std::string& programDir, std::ostream& out,
                  std::ostream& err);

} // namespace Norvane::Tools
