#pragma once
// One Dialog row and the facts the dialog window needs about it. Reads
// through the run's MsiDbSupport; nothing here throws for missing data.
#include "stubs/setup/eventsystem/TableRowVisitor.h"
#include <windows.h>
#include <cstdint>
#include <string>

class DialogPlacement;
class MsiDbSupport;

class DialogRecord : public TableRowVisitor {
public:
    // dbSupport is not owned and outlives the record.
    explicit DialogRecord(MsiDbSupport* dbSupport);

    // Reads the Dialog row of that name (bound as a parameter). The caption
    // flag becomes false when the property "TW_FRAME_NO_CAPTION_" + name holds
    // any text, else true. True when the row was read.
    bool Load(const std::wstring& name);
    // The dialog's screen rectangle through the process's DialogPlacement:
    // width extra width + Width * S / 12, height extra height + Height * S / 12
    // (S the installer-unit scale); see DialogPlacement::Place.
    void GetPlacement(RECT& placement, const RECT& reference) const;
    // The same through a given placement.
    void GetPlacement(RECT& placement, const RECT& reference, DialogPlacement& where) const;

    // The size of the window's frame in pixels (window minus client).
    void SetExtraSize(int32_t width, int32_t height) {
        extraWidth_ = width;
        extraHeight_ = height;
    }
    int32_t GetExtraWidth() const { return extraWidth_; }
    int32_t GetExtraHeight() const { return extraHeight_; }

    const std::wstring& GetName() const { return dialog_; }
    int32_t GetHCentering() const { return hCentering_; }
    int32_t GetVCentering() const { return vCentering_; }
    int32_t GetWidth() const { return width_; }
    int32_t GetHeight() const { return height_; }
    int32_t GetAttributes() const { return attributes_; }
    const std::wstring& GetTitle() const { return title_; }
    const std::wstring& GetControlFirst() const { return controlFirst_; }
    const std::wstring& GetControlDefault() const { return controlDefault_; }
    const std::wstring& GetControlCancel() const { return controlCancel_; }
    bool HasCaption() const { return caption_; }

    // One row: Dialog, HCentering, VCentering, Width, Height, Attributes,
    // Title, Control_First, Control_Default, Control_Cancel.
    bool OnRow(const std::vector<std::wstring>& values) override;

private:
    MsiDbSupport* dbSupport_;
    int32_t extraWidth_ = 0;
    int32_t extraHeight_ = 0;
    std::wstring dialog_;
    int32_t hCentering_ = 50;
    int32_t vCentering_ = 50;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t attributes_ = 0;
    std::wstring title_;
    std::wstring controlFirst_;
    std::wstring controlDefault_;
    std::wstring controlCancel_;
    bool caption_ = true;
};
