// The public names of the 128 General MIDI level 1 programs and of the
// MT-32's 128 preset timbres (as its display spells them), for --check.
#include "instrument_names.h"

#include "conversion_state.h"

namespace {

// The position in the list is the 0-based program number, so the order is the data: entry 0 is
// Acoustic Grand Piano and entry 40 Violin. An entry too many does not compile, but a comma lost
// between two strings joins them, moves every later name down by one and leaves a null pointer at
// the end. The longest names have 23 characters, the width of the column in which
// sequence_check.cpp prints them.
const char* const GM_PROGRAMS[PATCH_COUNT] = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel",
    "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer", "Drawbar Organ",
    "Percussive Organ", "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica",
    "Tango Accordion", "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)",
    "Electric Guitar (jazz)", "Electric Guitar (clean)", "Electric Guitar (muted)",
    "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics", "Acoustic Bass",
    "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass", "Slap Bass 1", "Slap Bass 2",
    "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings",
    "Pizzicato Strings", "Orchestral Harp", "Timpani", "String Ensemble 1", "String Ensemble 2",
    "SynthStrings 1", "SynthStrings 2", "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit",
    "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "SynthBrass 1",
    "SynthBrass 2", "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn",
    "Bassoon", "Clarinet", "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle",
    "Shakuhachi", "Whistle", "Ocarina", "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)",
    "Lead 4 (chiff)", "Lead 5 (charang)", "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass+lead)",
    "Pad 1 (new age)", "Pad 2 (warm)", "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)",
    "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)", "FX 1 (rain)", "FX 2 (soundtrack)",
    "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)", "FX 6 (goblins)", "FX 7 (echoes)",
    "FX 8 (sci-fi)", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba", "Bag pipe", "Fiddle",
    "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum", "Melodic Tom",
    "Synth Drum", "Reverse Cymbal", "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// Indexed like the table above but in the MT-32's own order, so the same number names another
// instrument: 40 is Echo Bell here and Violin there, while Violin 1 stands at 52. A program from
// before the conversion belongs to the other table, one from after it to this one.
const char* const MT32_PRESETS[PATCH_COUNT] = {
    "AcouPiano1", "AcouPiano2", "AcouPiano3", "ElecPiano1", "ElecPiano2", "ElecPiano3",
    "ElecPiano4", "Honkytonk", "Elec Org 1", "Elec Org 2", "Elec Org 3", "Elec Org 4", "Pipe Org 1",
    "Pipe Org 2", "Pipe Org 3", "Accordion", "Harpsi 1", "Harpsi 2", "Harpsi 3", "Clavi 1",
    "Clavi 2", "Clavi 3", "Celesta 1", "Celesta 2", "Syn Brass1", "Syn Brass2", "Syn Brass3",
    "Syn Brass4", "Syn Bass 1", "Syn Bass 2", "Syn Bass 3", "Syn Bass 4", "Fantasy", "Harmo Pan",
    "Chorale", "Glasses", "Soundtrack", "Atmosphere", "Warm Bell", "Funny Vox", "Echo Bell",
    "Ice Rain", "Oboe 2001", "Echo Pan", "DoctorSolo", "Schooldaze", "BellSinger", "SquareWave",
    "Str Sect 1", "Str Sect 2", "Str Sect 3", "Pizzicato", "Violin 1", "Violin 2", "Cello 1",
    "Cello 2", "Contrabass", "Harp 1", "Harp 2", "Guitar 1", "Guitar 2", "Elec Gtr 1", "Elec Gtr 2",
    "Sitar", "Acou Bass1", "Acou Bass2", "Elec Bass1", "Elec Bass2", "Slap Bass1", "Slap Bass2",
    "Fretless 1", "Fretless 2", "Flute 1", "Flute 2", "Piccolo 1", "Piccolo 2", "Recorder",
    "Panpipes", "Sax 1", "Sax 2", "Sax 3", "Sax 4", "Clarinet 1", "Clarinet 2", "Oboe", "Engl Horn",
    "Bassoon", "Harmonica", "Trumpet 1", "Trumpet 2", "Trombone 1", "Trombone 2", "Fr Horn 1",
    "Fr Horn 2", "Tuba", "Brs Sect 1", "Brs Sect 2", "Vibe 1", "Vibe 2", "Syn Mallet", "Wind Bell",
    "Glock", "Tube Bell", "Xylophone", "Marimba", "Koto", "Sho", "Shakuhachi", "Whistle 1",
    "Whistle 2", "BottleBlow", "BreathPipe", "Timpani", "MelodicTom", "Deep Snare", "Elec Perc1",
    "Elec Perc2", "Taiko", "Taiko Rim", "Cymbal", "Castanets", "Triangle", "Orche Hit", "Telephone",
    "Bird Tweet", "OneNoteJam", "WaterBells", "JungleTune",
};

}  // namespace

// Tests the range before it reads the table, because the uint8_t programs that the report passes
// can hold up to 255. So 127 gives Gunshot, while 128 and -1 give "?", which can go to a %s like
// any name. The text is static, and the caller must not free it.
const char* gm_program_name(int program) { return program >= 0 && program < PATCH_COUNT ? GM_PROGRAMS[program] : "?"; }

// Takes the program number as it stands after the conversion, still 0-based: 0 gives AcouPiano1
// and 127 JungleTune.
const char* mt32_preset_name(int program) {
  return program >= 0 && program < PATCH_COUNT ? MT32_PRESETS[program] : "?";
}
