// tesvarn-check --help: the synopsis and a line for each option, for a
// person at a terminal; the manual page says the rest.
#include "check.h"

namespace tesvarn {
namespace check {

// Appends the whole help text to the caller's buffer as one fixed string, printing nothing itself.
void WriteHelp(Buffer &Out) {
  // The text is written by hand and not drawn from the code that reads the options, so a new
  // option, a changed default such as the FF of --free, or a changed exit status must be entered
  // here too. The compiler joins the pieces into one string, so each line needs its own \n.
  // Descriptions start at column 21; --undo-only-intact is too long for that and takes two blanks
  // instead.
  Append(Out, "usage: tesvarn-check [options] [--] patch.s19 0xOffSet image.bin\n"
              "\n"
              "Says what `tesvarn patch.s19 0xOffSet image.bin` would do to the image, and what\n"
              "looks wrong, without writing to either file.\n"
              "\n"
              "  --json            one JSON object in place of the report\n"
              "  --free XX         the value of a byte that holds nothing (FF unless given)\n"
              "  --protect A-B     CPU addresses that no record may write into (repeatable)\n"
              "  --accept ID       list the finding ID as accepted (repeatable)\n"
              "  --accept ID@A-B   accept it for the CPU addresses A-B only (repeatable)\n"
              "  --undo FILE       write an S-record file that takes the patch back\n"
              "  --expect FILE     compare the image as tesvarn would leave it with FILE\n"
              "  --sum LAYOUT      check the image's checksum by LAYOUT (repeatable)\n"
              "  --all-copies      patch each of the image's equal copies, and sum each\n"
              "  --undo-only-intact  with an undo file: undo only the bytes still the patch's\n"
              "  -o, --output FILE write the image as the whole job leaves it into FILE, new\n"
              "  --help            print this help, and nothing else\n"
              "\n"
              "Exit status: 0 safe to run, 1 a finding stands or tesvarn would fail, 2 usage.\n"
              "See man tesvarn-check.\n");
}

} // namespace check
} // namespace tesvarn
