// The whiteboard library's flat combo box (SkinComboBoxBase.h): its list
// shows 7 items. Carried; no window of the library makes one yet.
#pragma once

#include "SkinComboBoxBase.h"

class CSkinComboBox : public CSkinComboBoxBase {
 public:
  CSkinComboBox() : CSkinComboBoxBase(7) {}
};
