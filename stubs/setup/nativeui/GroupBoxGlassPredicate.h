#pragma once
// Whether a "GroupBox" record is drawn from images and so lives in a glass
// host: the package sets TW_CONTROL_VISUAL_STYLE, or the record's text
// carries a "{\Style}" prefix. Unlike the control factory's switch, the
// property is read on every call.
class ControlRecord;
class MsiDbSupport;

class GroupBoxGlassPredicate {
public:
    // False for other types and without database support.
    bool operator()(const ControlRecord& record, MsiDbSupport* dbSupport) const;
};
