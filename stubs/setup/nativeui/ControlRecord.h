#pragma once
// One control definition of a dialog: a Control row merged with its
// TW_ControlEx row, a RadioButton row, or a record made in code. Positions
// and sizes are installer units; the text getters return texts the record
// keeps for its whole life.
#include <windows.h>
#include <cstdint>
#include <string>

class ControlRecord {
public:
    virtual const std::wstring& GetDialog() const = 0;
    virtual const std::wstring& GetName() const = 0;
    // The name of the control that holds this one; empty for the dialog.
    virtual const std::wstring& GetParent() const = 0;
    virtual const std::wstring& GetProperty() const = 0;
    virtual const std::wstring& GetType() const = 0;
    // (X, Y, X + Width, Y + Height) in installer units.
    virtual void GetRect(RECT& rect) const = 0;
    // GetRect in pixels at the process-wide installer-unit scale
    // (ScaleInstallerRect).
    virtual void GetScaledRect(RECT& rect) const = 0;
    virtual int32_t GetAttributes() const = 0;
    virtual int32_t GetExAttributes() const = 0;
    // The control text as the table gives it (not formatted).
    virtual const std::wstring& GetText() const = 0;
    virtual const std::wstring& GetData() const = 0;
    // Help up to, not including, the first "|".
    virtual const std::wstring& GetTooltip() const = 0;
    virtual ~ControlRecord() = default;
};

// The tooltip part of a Help text: everything before the first "|".
std::wstring TooltipOfHelp(const std::wstring& help);
