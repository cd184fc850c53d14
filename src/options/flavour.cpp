#include "options/flavour.h"

namespace trevik {

const Flavour OS2_FLAVOUR{"Trevik/2", "Trevik2", nullptr, TextMode::os2};

const Flavour DOS_FLAVOUR{
    "Trevik", "TREVIK",
    "This version runs under the DOS extender PMODE/W,\n"
    "by Thomas Pytel and Charles Scheffold.\n",
    TextMode::dos};

namespace {
const Flavour* active = &OS2_FLAVOUR;
}

const Flavour& active_flavour() { return *active; }
void set_active_flavour(const Flavour& flavour) { active = &flavour; }

}  // namespace trevik
