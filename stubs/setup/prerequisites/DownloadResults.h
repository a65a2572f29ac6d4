#pragma once
// The downloader's own result codes. Besides these a download answers 0 or a
// Windows or WinINet error code. A retired number is never reused.
#include <cstdint>

constexpr int32_t kDownloadTargetNotAbsolute = static_cast<int32_t>(0xE0000005u);
constexpr int32_t kDownloadCancelled = static_cast<int32_t>(0xE0000008u);
// The connection ended before the announced size was in and no reconnection
// was allowed (or three reconnections brought no new bytes).
constexpr int32_t kDownloadTruncated = static_cast<int32_t>(0xE000000Fu);
// The partial file is already at least as large as the file on the server.
constexpr int32_t kDownloadPartialTooLarge = static_cast<int32_t>(0xE0000010u);
// Credentials were wanted and none were given (same value as
// kErrorCredentialsNeeded of IBootstrapperProgress).
constexpr int32_t kDownloadCredentialsMissing = static_cast<int32_t>(0xE0000012u);
constexpr int32_t kDownloadNotModified = static_cast<int32_t>(0xE0000013u);
constexpr int32_t kDownloadForbidden = static_cast<int32_t>(0xE0000016u);  // HTTP 403
constexpr int32_t kDownloadNotFound = static_cast<int32_t>(0xE0000018u);   // HTTP 404, 410
// The size the server announced differs from the expected size.
constexpr int32_t kDownloadSizeMismatch = static_cast<int32_t>(0xE0000023u);
constexpr int32_t kDownloadPostFailed = static_cast<int32_t>(0xE000002Bu);  // POST answered not 200
