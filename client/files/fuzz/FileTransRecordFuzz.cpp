#include "FileTransRecordFuzz.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "AppGlobals.h"
#include "DlgFileTransfer.h"
#include "FileTransNames.h"
#include "SharingHost.h"
#include "platform_test.h"

namespace {

class Users : public IConfUserList {
 public:
  void SetObserver(IConfUserListSink*) override {}
  void Lock() override {}
  void Unlock() override {}
  ST_USER_INFO* FindUser(WORD) override { return nullptr; }
  int GetUserCount() override { return 0; }
  int GetUsers(ST_USER_INFO*, int) override { return 0; }
  int GetUserName(WORD id, char* buf, int n) override {
    if (id == 0 || id > 24 || n < 8) return 0;
    snprintf(buf, size_t(n), "user%u", id);
    return int(strlen(buf));
  }
  BYTE GetVideoStatus(WORD) override { return 0; }
};

// Records go nowhere; no file server is named, so no task connects anywhere.
class Host : public ISharingHost {
 public:
  IConfUserList* GetUserList() override { return &users; }
  CONFERENCE_INFO* GetConfInfo() override { return nullptr; }
  WORD GetMyUserID() override { return 4; }
  BOOL CheckRight(ConfRight) override { return TRUE; }
  void SendFileOffer(WORD, const char*, const char*, DWORD, BYTE) override {}
  void SendFileReply(WORD, const char*, BYTE) override {}
  Users users;
};

// A receive folder of this process's own, gone when it ends.
struct ScratchFolder {
  std::filesystem::path path;
  ScratchFolder() {
    path = std::filesystem::temp_directory_path() / ("velmora-ftfuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

ScratchFolder& Scratch() {
  static ScratchFolder folder;
  return folder;
}

// The name as accepted: the file reserved for it must be a file of the
// receive folder itself, and the only file made there.
void ReserveInsideTheFolder(const std::string& name) {
  const std::filesystem::path& dir = Scratch().path;
  const std::string folder = dir.string();
  const std::string path = ReserveReceivePath(folder.c_str(), name);
  if (path.empty()) return;
  const std::string prefix = folder + "\\";
  if (path.compare(0, prefix.size(), prefix) != 0) abort();
  const std::string leaf = path.substr(prefix.size());
  if (leaf.empty() || leaf == "." || leaf == ".." || leaf.find_first_of("\\/") != std::string::npos) abort();
  // Through the platform's file calls: they map the code page's names.
  const DWORD attributes = ::GetFileAttributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) abort();
  if (!::DeleteFile(path.c_str()) || !std::filesystem::is_empty(dir)) abort();
}

CDlgFileTransfer& Window() {
  static Host host;
  static std::unique_ptr<CDlgFileTransfer> dlg = [] {
    PlatformTest_UseHeadlessDisplay();
    auto d = std::make_unique<CDlgFileTransfer>(&host);
    d->CreatePanel(nullptr);
    return d;
  }();
  return *dlg;
}

}  // namespace

void FileTransRecordFuzz(const uint8_t* data, size_t size) {
  if (size < 1) return;
  CDlgFileTransfer& d = Window();
  const WORD type = (data[0] & 1) ? 271 : 270;
  const WORD src = WORD(4 * ((data[0] >> 1) & 7) + ((data[0] >> 4) & 3));
  const BYTE* p = data + 1;
  const size_t n = std::min<size_t>(size - 1, 0xFFFF);
  // The names alone.
  ReserveInsideTheFolder(SafeOfferName((const char*)p, n));
  ShortenName(std::string((const char*)p, n), FILE_OFFER_NAME_MAX);
  // As the dispatcher: at least 38 bytes; a kind-0 offer as long as its name says.
  if (n < 38) return;
  char id[37] = {};
  memcpy(id, p + 1, 36);
  if (type == 270) {
    if (p[0] == 0 && n >= 43 && size_t(43) + p[42] <= n)
      d.OnFileOffer(p, WORD(n), src);
    else if (p[0] == 1)
      d.OnOfferCancelled(id, src);
    else if (p[0] == 2)
      d.OnUploadStarted(id, src);
  } else if (p[0] == 0) {
    d.OnOfferRefused(id, src);
  } else if (p[0] == 1) {
    d.OnOfferAccepted(id, src);
  } else if (p[0] == 2) {
    d.OnRecvStopped(id, src);
  }
}
