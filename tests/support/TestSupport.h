// Small helpers shared by the tests: temporary folders, files, bounded waits.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace nasscout::test {

// A fresh folder under /tmp, removed with its contents when the object goes.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    // The path with a trailing '/', as a log prefix wants it.
    std::string prefix() const { return m_path + "/"; }

  private:
    std::string m_path;
};

std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names in a folder, sorted, those starting with '.' left out; empty when
// there is no such folder.
std::vector<std::string> ListDirectory(const std::string& path);
// Splits at CR LF; a trailing empty piece is dropped.
std::vector<std::string> SplitCrLf(const std::string& text);

// Polls until the condition holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace nasscout::test
