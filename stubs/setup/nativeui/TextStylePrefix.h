#pragma once
// What a control makes of its text: the display text, the text style named
// by a "{\Style}" prefix, the numbers of the "{n}" groups after it, or, for
// image controls, the image name.
#include <cstdint>
#include <string>
#include <vector>

class MsiDbSupport;

class TextStylePrefix {
public:
    // Formats the text through dbSupport, then: an image control takes the
    // formatted text as image name when it is an installer identifier; a
    // control with text that begins with "{" takes the style prefix and then
    // each leading "{digits}" group (an empty one counts 0) as a number, and
    // the rest as display text, which is emptied by a brace group that is
    // neither (also by a "{" without "}"); any other text is displayed whole.
    // False when the text, or its formatted form, is empty.
    bool Parse(const std::wstring& text, MsiDbSupport* dbSupport, bool isImage, bool hasText);

    const std::wstring& GetDisplayText() const { return displayText_; }
    const std::wstring& GetSecondText() const { return secondText_; }
    void SetSecondText(const std::wstring& text) { secondText_ = text; }
    const std::wstring& GetStyleName() const { return styleName_; }
    const std::wstring& GetImageName() const { return imageName_; }
    const std::vector<int32_t>& GetNumbers() const { return numbers_; }
    bool IsParsed() const { return parsed_; }

private:
    std::wstring displayText_;
    std::wstring secondText_;
    std::wstring styleName_;
    std::wstring imageName_;
    std::vector<int32_t> numbers_;
    bool parsed_ = false;
};
