#pragma once
// An IBootstrapper for tests of the installer side that need one without a
// setup behind it: no settings, no prerequisites, nothing stored except the
// current step, the step error and the progress sink. Derive and override
// what a test needs.
#include "stubs/setup/bootstrapper/IBootstrapper.h"

class NullBootstrapper : public IBootstrapper {
public:
    int SetPrereqsOption(const RcString&) override { return 0; }
    bool IsQuietUi() override { return false; }
    bool IsBasicUi() override { return false; }
    void SetCurrentStep(int32_t step) override { step_ = step; }
    int32_t GetCurrentStep() override { return step_; }
    PayloadExtractor* GetPayloadExtractor() override { return nullptr; }
    bool GetExtUiStub() override { return false; }
    RcString GetSaveExtUiStub() override { return RcString(); }
    RcString GetMsiCertData() override { return RcString(); }
    RcString GetExtractionFolder() override { return RcString(); }
    RcString GetProductCode() override { return RcString(); }
    LANGID GetUiLanguage() override { return 0; }
    void SetUiLanguage(LANGID) override {}
    CommandLineOptions* GetParsedOptions() override { return nullptr; }
    int SearchPrerequisites(IBootstrapperProgress*) override { return 0; }
    int InstallPrerequisites(IBootstrapperProgress*) override { return 0; }
    SetupOptions* GetSetupOptions() override { return nullptr; }
    void AppendPrereqProperties(std::vector<RcString>&) override {}
    void SetStepError(int32_t code, const wchar_t* text) override {
        errorCode_ = code;
        if (text)
            errorText_ = text;
    }
    int32_t GetStepError(RcString& text) override {
        text = errorText_;
        return errorCode_;
    }
    void SetProgressSink(ExtractionCallbacks* sink) override { sink_ = sink; }
    ExtractionCallbacks* GetProgressSink() override { return sink_; }

private:
    int32_t step_ = kStepNone;
    int32_t errorCode_ = 0;
    RcString errorText_;
    ExtractionCallbacks* sink_ = nullptr;
};
