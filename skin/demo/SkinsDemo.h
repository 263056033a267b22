// The skinned-controls demo dialog: the toolkit's controls in one skinned
// dialog, with English or Chinese texts. Used by the velmora-skins program
// and by the screenshot tests. The working folder must be the program
// folder (the skins are read from "skins\...").
#pragma once

#include "BorderEdit.h"
#include "ColorPickCtrl.h"
#include "ImageButton.h"
#include "SkinDialog.h"
#include "SkinProgressCtrl.h"
#include "SkinScrollBarFrame.h"
#include "SkinSliderCtrl.h"
#include "SkinTabCtrl.h"
#include "TransparentStatic.h"

namespace velskins {

struct DemoTexts {
  const char* title;
  const char* names[12];  // list box rows
  const char* rooms[3];   // tree: rooms and their participants
  const char* people[3][5];
  const char *volume, *position;
  const char *microphone, *speaker, *connecting;
  const char* tabs[2];
  const char* pages[2];
  const char *address, *url, *colour;
  const char *ok, *cancel;
};
extern const DemoTexts kEnglish;
extern const DemoTexts kChinese;
// "en", "English", "zh", "Chinese" (any case); NULL for anything else.
const DemoTexts* DemoTextsFor(const char* lang);

class CSkinsDemoDlg : public CSkinDialog {
 public:
  explicit CSkinsDemoDlg(const DemoTexts& texts, CWnd* pParent = NULL);
  ~CSkinsDemoDlg() override;
  // Modeless, for pictures and tests.
  BOOL CreateModeless(CWnd* pParent = NULL);

  CTransparentStatic m_title, m_lblVolume, m_lblPosition, m_lblMicrophone, m_lblSpeaker, m_lblConnecting;
  CTransparentStatic m_lblAddress, m_lblColour;
  CListBox m_list;
  CTreeCtrl m_tree;
  CSkinSliderCtrl m_volume, m_position;
  CSkinProgressCtrl m_microphone, m_speaker, m_connecting;
  CSkinTabCtrl m_tabs;
  CWnd m_pages[2];
  CBorderEdit m_address;
  CColorPickCtrl m_colour;
  CImageButton m_ok, m_cancel;

 protected:
  BOOL OnInitDialog() override;

 private:
  const DemoTexts& m_t;
  HBITMAP m_hScrollSkin = NULL;  // shared by both frames
};

}  // namespace velskins
