// Names the self-test's processes agree on: the child modes, the window
// property that carries the moment a fixture's window was shown, the
// suspected-window rule its title window matches and the files it makes.
#ifndef ORVA_SELFTEST_SELFTESTNAMES_H
#define ORVA_SELFTEST_SELFTESTNAMES_H

// The first argument of a child process of the self-test.
const char kChildArgument[] = "child";

// Child modes.
const char kModeHost[] = "host";             // hosts the library and runs the live checks
const char kModeCorner[] = "corner";         // a small window in the bottom-right corner
const char kModeCornerOther[] = "corner-other"; // ... of the first monitor that is not the primary
const char kModeBrowser[] = "browser";       // a window with an embedded-browser child
const char kModeTitle[] = "title";           // a window whose title holds kTitleRule
const char kModeWindow[] = "window";         // an ordinary window
const char kModeIdle[] = "idle";             // no window at all
const char kModeHold[] = "hold";             // holds a file open: hold <path> <ready event>
const char kModeLogWriter[] = "log-writer";  // logs through the library: log-writer <count> <ready> <go>

// A suspected-window rule no real program's title holds.
const char kTitleRule[] = "orva-selftest special offer";
const char kTitleWindowText[] = "orva-selftest special offer - today only";

// GetTickCount when a fixture's window was shown; any process can read it.
const char kShownTickProperty[] = "OrvaSelfTestShownTick";

// Beside the self-test's copy.
const char kLibraryFile[] = "OrvaAdBlock.dll";
const char kResultsFile[] = "selftest-results.json";
const char kBlockedFolder[] = "Blocked";
const char kBlockedProgram[] = "Toolbar.exe";
const char kSharedFolder[] = "shared";

// Every fixture ends by itself after this, should nobody end it.
const unsigned long kChildLifetimeMs = 120000;

#endif
