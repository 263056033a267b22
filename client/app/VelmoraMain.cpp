// The main program: the one application object, set up with its login road.
#include "OrvApp.h"
#include "ProgramStart.h"

namespace {
struct CVelmoraApp : COrvApp {
    CVelmoraApp() { SetUpProgram(*this); }
};
CVelmoraApp theApp;
}  // namespace
