// The program entry of class-library programs: the program defines its one
// CWinApp object; this main runs it with the command line.
#include "afxwin.h"

int main(int argc, char** argv) { return AfxProgramMain(argc, argv); }
