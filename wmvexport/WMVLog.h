// The library's logger: lines go to the process's console only; the log
// file is created (the previous one kept as ".bak") and stays empty.
#pragma once

class CLog;
CLog& WMVLog();
