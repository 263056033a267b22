// Flat combo box (SkinComboBoxBase.h) whose list shows 20 items.
#pragma once

#include "SkinComboBoxBase.h"

class CSkinComboBox : public CSkinComboBoxBase {
 public:
  CSkinComboBox() : CSkinComboBoxBase(20) {}
};
