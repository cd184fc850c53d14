/*
 * Defines the two constant records from which the rest of the program takes a build's names,
 * notice and text mode.
 */
#include "options/flavour.h"

namespace trevik {

const Flavour OS2_FLAVOUR{"Trevik/2", "Trevik2", nullptr, TextMode::os2, "Trevik2"};

const Flavour DOS_FLAVOUR{"Trevik", "TREVIK",
                          "This version runs under the DOS extender PMODE/W,\n"
                          "by Thomas Pytel and Charles Scheffold.\n",
                          TextMode::dos, "trevik"};

}  // namespace trevik
