// Resource and control ids of the module's own dialogs, shared by zuksfx.rc and the code.
// Plain defines only: the resource compiler reads this file too.
#pragma once

#define IDI_MODULE 100
#define IDB_PICTURE 101

// STARTDLG
#define IDC_DESTINATION 101
#define IDC_BROWSE 102
#define IDC_TEXT_PANE 103
#define IDC_PROGRESS 104
#define IDC_PICTURE 105

// LICENSEDLG
#define IDC_LICENSE_TEXT 101
#define IDC_LICENSE_PICTURE 102

// The manifest's resource type and id for an executable.
#define ZUK_MANIFEST_ID 1
#define ZUK_RT_MANIFEST 24
