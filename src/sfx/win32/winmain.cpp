// zuksfx.exe: the Windows self-extracting module. The archive is appended to this program;
// the archive comment is the setup script. Everything the user sees happens inside the
// start dialog; after it closes come the setup programs, the tear-down and the exit code.
#include <ole2.h>
#include <windows.h>

#include "platform/crc32.h"
#include "platform/encodings.h"
#include "platform/error_reporter.h"
#include "platform/system.h"
#include "sfx/common/message_catalog.h"
#include "sfx/common/start_sequence.h"
#include "sfx/win32/catalog_text.h"
#include "sfx/win32/dialog_hooks.h"
#include "sfx/win32/dialog_translation.h"
#include "sfx/win32/resource_ids.h"
#include "sfx/win32/start_dialog.h"
#include "sfx/win32/system_libraries.h"
#include "sfx/win32/win32_setup_actions.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace zuk;
  // Before any library is loaded at run time.
  restrictLibrarySearch();
  buildLeadByteTable();
  prepareCrc32Table();

  FrontEndState state;
  SfxScript script;
  Win32SetupActions actions(state);
  StartDialog dialog(state, script);
  StartSequence sequence(state, script, actions, dialog);
  DialogHooks hooks(state, dialog, sequence);
  dialog.attach(&sequence);
  setEngineHooks(&hooks);

  char modulePath[kNameCapacity];
  DWORD length = GetModuleFileNameA(nullptr, modulePath, sizeof modulePath);
  if (length >= sizeof modulePath) length = 0;
  modulePath[length] = 0;
  HINSTANCE instance = GetModuleHandleA(nullptr);
  // A translation block between the module and the archive replaces the texts from here on.
  messageCatalog().loadFromFile(modulePath, hasRtlResource(instance));
  installAnsiMessageCatalog();
  sequence.startUp(GetCommandLineA(), modulePath);

  HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MODULE));
  HBITMAP bitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_PICTURE));
  dialog.setImages(icon, bitmap);
  loadControlLibraries();
  // The folder browser's new style, autocompletion and shell links want OLE on this thread.
  const bool oleStarted = SUCCEEDED(OleInitialize(nullptr));

  if (!dialog.run()) {
    // Without its dialog the module can do nothing, and no setup program may run.
    errorReporter().setExitCode(FatalError);
    ++state.errorCount;
  }

  const int code = sequence.tearDown();
  if (oleStarted) OleUninitialize();
  releaseControlLibraries();
  if (icon) DestroyIcon(icon);
  if (bitmap) DeleteObject(bitmap);
  endProcess(code);
}
