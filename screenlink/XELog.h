// The library's logger: lines go to the process's console; the log file is
// created at load (the previous one kept as ".bak") and stays empty.
#pragma once

class CLog;
CLog& XELog();
