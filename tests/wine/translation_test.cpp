// Installers that carry a translation block: the dialogs show the translated caption and
// control texts (read back as the windows hold them), take the block's scale, and are
// mirrored for a right-to-left language; a block behind the archive changes nothing.
#include <windows.h>

#include <map>

#include "wine/wine_fixture.h"

namespace zuk::test {
namespace {

using Translation = WineInstaller;

constexpr char kMarker[] = "***messages***\r\n";

bool mirrored(HWND window) {
  return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
}

// A control's place in the dialog's client area as a person sees it: from the left edge,
// or from the right edge in a mirrored dialog.
RECT placeOf(HWND dialog, int id) {
  RECT client, control;
  GetClientRect(dialog, &client);
  POINT origin = {0, 0};
  ClientToScreen(dialog, &origin);  // the left edge of the client area on the screen
  GetWindowRect(GetDlgItem(dialog, id), &control);
  RECT place = {control.left - origin.x, control.top - origin.y, control.right - origin.x,
                control.bottom - origin.y};
  if (mirrored(dialog)) {
    // In a mirrored window the client origin is its right edge.
    const int right = origin.x;
    place = {right - control.right, control.top - origin.y, right - control.left,
             control.bottom - origin.y};
  }
  return place;
}

const int kControls[] = {kDestinationBox, kBrowseButton, kTextPane, kProgressBar, IDOK, IDCANCEL};

TEST_F(Translation, StartDialogTextsScaleAndDirection) {
  struct Case {
    const char* name;
    std::string block;
    bool behindArchive;
    const char* caption;
    const char* install;
    const char* cancel;
    bool rightToLeft;
    int scaleX;
  };
  const std::string german = std::string(kMarker) +
                             "56900134=\"Zukpack-Selbstentpacker\"\r\n"
                             "077e53df=\"Installieren\"\r\n"
                             "e040fd4a=\"Nicht \"jetzt\"\" ignored\r\n"  // quotes inside
                             "3478d231=\"120*100\"\r\n";
  const std::string hebrew = std::string(kMarker) +
                             "50a17ae8=\"RTL\"\r\n"
                             "56900134=\"\xd7\x90\xd7\xa8\xd7\x9b\xd7\x99\xd7\x95\xd7\x9f\"\r\n"
                             "077e53df=\"\xd7\x94\xd7\xaa\xd7\xa7\xd7\xa0\xd7\x94\"\r\n";
  const Case cases[] = {
      {"english", "", false, kStartCaption, "Install", "Cancel", false, 100},
      {"german, a fifth wider", german, false, "Zukpack-Selbstentpacker", "Installieren",
       "Nicht \"jetzt\"", false, 120},
      {"hebrew, right to left", hebrew, false, "\xd7\x90\xd7\xa8\xd7\x9b\xd7\x99\xd7\x95\xd7\x9f",
       "\xd7\x94\xd7\xaa\xd7\xa7\xd7\xa0\xd7\x94", "Cancel", true, 100},
      {"a block behind the archive", german + hebrew, true, kStartCaption, "Install", "Cancel",
       false, 100},
  };
  RECT englishClient = {};
  std::map<int, RECT> english;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallerPlan plan;
    plan.files = sampleFiles();
    if (!c.behindArchive) plan.translation = c.block + '\0';
    ASSERT_TRUE(build(plan));
    if (c.behindArchive) {
      ASSERT_TRUE(writeText(path("setup.exe"), readText(path("setup.exe")) + c.block));
    }
    DriverProcess setup;
    ASSERT_TRUE(start(setup));
    HWND dialog = setup.waitForDialog(c.caption);
    ASSERT_NE(dialog, nullptr) << "no dialog; seen: " << setup.visibleCaptions().size();
    EXPECT_EQ(windowTextUtf8(GetDlgItem(dialog, IDOK)), c.install);
    EXPECT_EQ(windowTextUtf8(GetDlgItem(dialog, IDCANCEL)), c.cancel);
    EXPECT_EQ(mirrored(dialog), c.rightToLeft);
    EXPECT_EQ(mirrored(GetDlgItem(dialog, IDOK)), c.rightToLeft);

    RECT client;
    GetClientRect(dialog, &client);
    if (english.empty()) {
      englishClient = client;
      for (int id : kControls) english[id] = placeOf(dialog, id);
    } else {
      // Widths and across positions scaled (within a pixel of rounding), heights kept.
      EXPECT_NEAR(client.right, englishClient.right * c.scaleX / 100, 1);
      EXPECT_EQ(client.bottom, englishClient.bottom);
      for (int id : kControls) {
        const RECT was = english[id];
        const RECT now = placeOf(dialog, id);
        EXPECT_NEAR(now.left, was.left * c.scaleX / 100, 1) << id;
        EXPECT_NEAR(now.right - now.left, (was.right - was.left) * c.scaleX / 100, 1) << id;
        EXPECT_EQ(now.top, was.top) << id;
        EXPECT_EQ(now.bottom - now.top, was.bottom - was.top) << id;
      }
    }
    ASSERT_TRUE(pressButton(dialog, IDCANCEL));
    EXPECT_EQ(setup.waitForExit(), 255);
  }
}

// Messages are translated where the module sets them (the Close button after errors), and
// the prompts are dialogs like the others: translated and mirrored as well.
TEST_F(Translation, MessagesAndPrompts) {
  InstallerPlan plan;
  plan.script = "Path=.\\dest\r\n";
  plan.files = sampleFiles();
  const std::string replaceCaption =
      "\xd7\x90\xd7\x99\xd7\xa9\xd7\x95\xd7\xa8 \xd7\x94\xd7\x97\xd7\x9c\xd7\xa4\xd7\x94";
  plan.translation = std::string(kMarker) + "50a17ae8=\"RTL\"\r\n" + "28968711=\"Schlie\xc3\x9f" +
                     "en\"\r\n" +  // sClose
                     "105565f5=\"" + replaceCaption + "\"\r\n" + '\0';
  ASSERT_TRUE(build(plan));
  CreateDirectoryA(path("run\\dest").c_str(), nullptr);
  ASSERT_TRUE(writeText(path("run\\dest\\readme.txt"), "older\r\n"));
  // Damage the stored data of lib\deep\notes.txt: the run ends with errors and Close.
  std::string bytes = readText(path("setup.exe"));
  const size_t at = bytes.find("PAYLOAD-");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'X';
  ASSERT_TRUE(writeText(path("setup.exe"), bytes));

  DriverProcess setup;
  ASSERT_TRUE(start(setup));
  HWND dialog = setup.waitForDialog(kStartCaption);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(mirrored(dialog));
  ASSERT_TRUE(pressButton(dialog, IDOK));
  HWND prompt = setup.waitForDialog(replaceCaption);
  ASSERT_NE(prompt, nullptr);
  EXPECT_TRUE(mirrored(prompt));
  ASSERT_TRUE(pressButton(prompt, 108));  // Yes
  HWND box = setup.waitForDialog(kErrorCaption);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(windowTextUtf8(GetDlgItem(dialog, IDOK)),
            "Schlie\xc3\x9f"
            "en");
  ASSERT_TRUE(pressButton(box, IDOK));
  ASSERT_TRUE(waitUntil([&] { return !setup.findDialog(kErrorCaption); }, kDialogTimeoutMs));
  ASSERT_TRUE(pressButton(dialog, IDOK));
  EXPECT_EQ(setup.waitForExit(), 3);
  EXPECT_EQ(readText(path("run\\dest\\readme.txt")), "read me\r\n");
}

}  // namespace
}  // namespace zuk::test
