#pragma once
// The face of the setup application that the installer session uses to read
// the setup's settings and to run its steps (language, instance and
// prerequisite steps). The slot order is fixed: the installer side calls
// through it. The installer thread calls it while the setup's main thread
// waits inside the in-process installation; there is no lock.
#include "platform/core/RcString.h"
#include <windows.h>
#include <cstdint>
#include <vector>

class CommandLineOptions;
class IBootstrapperProgress;
class PayloadExtractor;
class SetupOptions;
struct ExtractionCallbacks;

// The bootstrapper step for which the installer side closes and re-opens its
// session (stored with SetCurrentStep; -1 when none).
enum BootstrapperStep : int32_t {
    kStepNone = -1,
    kStepLanguage = 0,
    kStepInstance = 1,
    kStepPrerequisites = 2,
};

class IBootstrapper {
public:
    virtual ~IBootstrapper() = default;

    // Stores "/prereqs" with the selected prerequisite indexes (0-based,
    // decimal, comma-separated) and republishes the resume command, so a run
    // resumed after a reboot keeps the selection. Returns 0.
    virtual int SetPrereqsOption(const RcString& indexes) = 0;
    // The settings' option letters hold "q" / "b".
    virtual bool IsQuietUi() = 0;
    virtual bool IsBasicUi() = 0;
    // The current step (BootstrapperStep; -1 until set).
    virtual void SetCurrentStep(int32_t step) = 0;
    virtual int32_t GetCurrentStep() = 0;
    // The setup's payload reader; never null.
    virtual PayloadExtractor* GetPayloadExtractor() = 0;
    // Settings fields, as read from the settings file.
    virtual bool GetExtUiStub() = 0;
    virtual RcString GetSaveExtUiStub() = 0;
    virtual RcString GetMsiCertData() = 0;
    // The resolved extraction folder, ending in a backslash.
    virtual RcString GetExtractionFolder() = 0;
    // The settings' ProductCode list (LANGID, separator, code per entry).
    virtual RcString GetProductCode() = 0;
    // The UI language chosen by the setup.
    virtual LANGID GetUiLanguage() = 0;
    // Stores "/exelang" with the number in decimal, so rebuilt command lines
    // carry the language.
    virtual void SetUiLanguage(LANGID language) = 0;
    // The parsed setup command line; never null.
    virtual CommandLineOptions* GetParsedOptions() = 0;
    // Searches every prerequisite and sets the initial selection. 0 without
    // prerequisites, without settings file or with "/noprereqs"; otherwise
    // the number of prerequisites selected for installation. progress may be
    // null.
    virtual int SearchPrerequisites(IBootstrapperProgress* progress) = 0;
    // The prerequisite step: 0 success, 1602 cancelled or stopped for a
    // reboot, 1603 failure. progress may be null.
    virtual int InstallPrerequisites(IBootstrapperProgress* progress) = 0;
    // The settings; never null.
    virtual SetupOptions* GetSetupOptions() = 0;
    // Appends "NAME=value" texts for recorded prerequisite return values and
    // the TW_FOUND_PREREQS / TW_MISSING_PREREQS lists ("|"-separated names),
    // unquoted; nothing for empty lists.
    virtual void AppendPrereqProperties(std::vector<RcString>& properties) = 0;
    // Stores the step error code and, when text is not null, its text. May
    // be called from the progress bridge's threads.
    virtual void SetStepError(int32_t code, const wchar_t* text) = 0;
    // Copies the step error text into text and returns the code (0 and an
    // empty text when none was set).
    virtual int32_t GetStepError(RcString& text) = 0;
    // The installer side's progress interfaces (not owned; null to remove).
    virtual void SetProgressSink(ExtractionCallbacks* sink) = 0;
    virtual ExtractionCallbacks* GetProgressSink() = 0;
};
