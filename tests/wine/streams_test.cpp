// Streams and a security descriptor that an entry carries, as a silent install restores
// them: the streams readable through "file:stream", the access list read back from the file.
#include <windows.h>

#include <sddl.h>

#include "wine/wine_fixture.h"

namespace zuk::test {
namespace {

using StreamsAndSecurity = WineInstaller;

std::vector<uint8_t> descriptorFromText(const char* text) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ULONG size = 0;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(text, SDDL_REVISION_1, &descriptor,
                                                            &size))
    return {};
  const uint8_t* bytes = static_cast<const uint8_t*>(descriptor);
  std::vector<uint8_t> result(bytes, bytes + size);
  LocalFree(descriptor);
  return result;
}

// The file's access list in text form; empty when the system gives none back.
std::string accessListText(const std::string& path) {
  DWORD needed = 0;
  GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<uint8_t> buffer(needed);
  LPSTR text = nullptr;
  if (!needed ||
      !GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), needed, &needed) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorA(
          buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr))
    return "";
  std::string result(text);
  LocalFree(text);
  return result;
}

// Wine's ntdll exports its version; Windows' does not.
bool runningUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A stream's data; Windows takes both spellings of a name, Wine the one it was given.
std::string streamText(const std::string& file, const std::string& name) {
  if (fileExists(file + name)) return readText(file + name);
  return readText(file + name + ":$DATA");
}

TEST_F(StreamsAndSecurity, SilentInstallRestoresStreamsAndTheAccessList) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\n";
  plan.files = {{"app.txt", "the file's own data"}};
  Attachments attached;
  attached.file = "app.txt";
  // Owner and group the administrators, a protected list giving everyone full access.
  attached.descriptor = descriptorFromText("O:BAG:BAD:P(A;;FA;;;WD)");
  ASSERT_FALSE(attached.descriptor.empty());
  attached.streams = {{":info", "first stream"}, {":more:$DATA", "second stream"}};
  plan.attachments = {attached};
  ASSERT_TRUE(build(plan));

  DriverProcess setup;
  ASSERT_TRUE(start(setup, "/s"));
  EXPECT_EQ(setup.waitForExit(), 0);
  const std::string target = path("run\\dest\\app.txt");
  EXPECT_TRUE(installed(path("run\\dest"), plan.files));
  EXPECT_EQ(streamText(target, ":info"), "first stream");
  EXPECT_EQ(streamText(target, ":more"), "second stream");
  // Wine takes the descriptor without complaint but keeps only what the file's Unix mode
  // can say, and reads back a list made from the mode; Windows gives back the list as set.
  if (runningUnderWine())
    EXPECT_NE(accessListText(target), "");
  else
    EXPECT_EQ(accessListText(target), "D:P(A;;FA;;;WD)");
}

}  // namespace
}  // namespace zuk::test
