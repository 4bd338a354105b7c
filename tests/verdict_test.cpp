// What an archive holds is told in the same words by every way: one table
// of inputs, each run through the conversion without options, --parse-xmi,
// --check and --export-mid, with the status each way ends with and the
// one line of the verdict that each must give.
#include <gtest/gtest.h>

#include <string>

#include "game_dir.h"
#include "real_samples.h"
#include "xmi_build.h"

namespace {

const std::string SAMPLE_PATH = std::string(HALVMT32_SOURCE_DIR) + "/sample/HALVORIX/SOUND.TRE";

Bytes cut_at(const Bytes& bytes, size_t length) { return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(length)); }

struct Way {
  const char* name;
  std::vector<std::string> args;
};

TEST(Verdict, EveryWayTellsTheSameOfTheSameArchive) {
  const Bytes sample = read_file(SAMPLE_PATH);
  const Bytes no_sequence = xdir(1) + cat_xmid(form_xmid(chunk("TIMB", {1, 0, 5, 0})));
  const std::string none = " holds no XMI music: it is empty or holds no XMI data";
  const std::string unreadable = " holds XMI data, but no sequence of it can be read";
  struct Input {
    const char* why;
    Bytes archive;
    std::string line;    // in every way's words, after the file's name
    int statuses[4];     // by value, --parse-xmi, --check, --export-mid
  };
  const Input inputs[] = {
      {"empty", {}, none, {2, 3, 3, 3}},
      {"no XMI data", raw("TREE no music at all, just words"), none, {2, 3, 3, 3}},
      {"XMI without a readable sequence", no_sequence, unreadable, {2, 3, 3, 3}},
      // After the first tune's program change and note, in its events.
      {"cut inside the first tune, after whole events", cut_at(sample, 150),
       " is cut off at byte 150, in its EVNT chunk at offset 94: music is missing", {2, 2, 1, 0}},
      {"cut after it, inside the second", cut_at(sample, 300),
       " is cut off at byte 300, in its EVNT chunk at offset 288: music is missing", {2, 2, 1, 0}},
      {"cut inside the last file's header", cut_at(sample, 400),
       " is cut off at byte 400, in its FORM chunk at offset 388: music is missing", {2, 2, 1, 0}},
      {"whole", sample, "", {2, 2, 0, 0}},
  };
  const Way ways[] = {{"by value", {"--yes", "game"}},
                      {"--parse-xmi", {"--parse-xmi", "--yes", "game"}},
                      {"--check", {"--check", "game"}},
                      {"--export-mid", {"--export-mid", "heard", "game"}}};
  for (const Input& input : inputs) {
    for (int w = 0; w < 4; ++w) {
      SCOPED_TRACE(std::string(input.why) + ", " + ways[w].name);
      GameDir game;
      write_file(game.file("SOUND.TRE"), input.archive);
      const RunResult result = game.run_with(ways[w].args, "");
      EXPECT_EQ(result.status, input.statuses[w]) << result.output << result.errors;
      const std::string said = flat(result.output + result.errors);
      if (!input.line.empty()) {
        EXPECT_NE(said.find(input.line), std::string::npos) << said;
      } else {
        EXPECT_EQ(said.find(" is cut off "), std::string::npos) << said;
        EXPECT_EQ(said.find(" holds no XMI music"), std::string::npos) << said;
      }
      // "Completed!" only over a conversion that wrote what it converted.
      const bool completed = result.output.find("Completed!") != std::string::npos;
      EXPECT_EQ(completed, input.statuses[w] == 2 && w < 2) << said;
    }
  }
}

// The cut tune is converted as far as its events go: the whole events
// before the cut, as the default way converts them too.
TEST(Verdict, ACutTuneIsConvertedAsFarAsItGoes) {
  const Bytes cut = cut_at(read_file(SAMPLE_PATH), 150);
  GameDir game;
  write_file(game.file("SOUND.TRE"), cut);
  const RunResult result = game.run_with({"--parse-xmi", "--yes", "game"}, "");
  ASSERT_EQ(result.status, 2) << result.errors;
  EXPECT_NE(result.output.find("Patch change found: 1 changed to 1\nPatch change found: 49 changed to 49\n"),
            std::string::npos)
      << result.output;
  EXPECT_NE(read_file(game.file("SOUND.TRE")), cut);
  EXPECT_NE(flat(result.errors).find("1 tune converted for the MT-32, none damaged; the last of them cut short"),
            std::string::npos)
      << result.errors;
}

}  // namespace

namespace {

// The number found in `said` right after `before`, or -1.
long number_after(const std::string& said, const std::string& before) {
  const size_t at = said.find(before);
  if (at == std::string::npos) return -1;
  return std::stol(said.substr(at + before.size()));
}

// On real music the warning, the verdict and a later --check count the same
// damaged tunes: one judgement of each tune, whichever way tells it.
TEST(Verdict, TheWarningTheVerdictAndTheCheckCountTheSameDamage) {
  if (!samples_present()) GTEST_SKIP() << "no XMI samples at " << SAMPLES;
  GameDir game;
  write_file(game.file("SOUND.TRE"), pack_samples().archive);
  const std::string warned = flat(game.run_with({"--yes", "game"}, "").errors);
  const long damaged = number_after(warned, "this way of converting damages ");
  ASSERT_GT(damaged, 0) << warned;
  const long left = number_after(warned, "(and leaves ");
  EXPECT_EQ(number_after(warned, "converted by value, as version 1.0 did: "), damaged) << warned;
  EXPECT_EQ(number_after(warned, " of them damaged, "), left) << warned;
  const std::string checked = flat(game.run_with({"--check", "game"}, "").output);
  EXPECT_EQ(number_after(checked, ", damaged: "), damaged) << checked;
  EXPECT_EQ(number_after(checked, ", left as General MIDI: "), left) << checked;
}

}  // namespace
