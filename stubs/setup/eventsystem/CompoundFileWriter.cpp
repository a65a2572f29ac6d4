#include "stubs/setup/eventsystem/CompoundFileWriter.h"

HRESULT CompoundFileWriter::Create(const std::wstring& path, const CLSID& classId) {
    storage_.Reset();
    // Direct mode: the streams go to the file as written, no scratch copy.
    HRESULT hr = StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT,
                                  0, storage_.ReleaseAndGetAddressOf());
    if (FAILED(hr))
        return hr;
    hr = storage_->SetClass(classId);
    if (FAILED(hr))
        storage_.Reset();
    return hr;
}

HRESULT CompoundFileWriter::WriteStream(const std::wstring& name, const std::vector<uint8_t>& bytes) {
    if (!storage_)
        return E_UNEXPECTED;
    Microsoft::WRL::ComPtr<IStream> stream;
    HRESULT hr = storage_->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                        stream.GetAddressOf());
    if (FAILED(hr))
        return hr;
    ULONG written = 0;
    if (!bytes.empty()) {
        hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
        if (SUCCEEDED(hr) && written != bytes.size())
            hr = STG_E_WRITEFAULT;
    }
    return hr;
}

HRESULT CompoundFileWriter::Commit() {
    if (!storage_)
        return E_UNEXPECTED;
    const HRESULT hr = storage_->Commit(STGC_DEFAULT);
    storage_.Reset();
    return hr;
}
