#pragma once
// The connectivity probe: downloads, without retries, the home page of each
// site of DownloaderSeams::probeSites in turn into a temporary file of the
// "TEST" folder, stops at the first success and deletes the file. True when
// one succeeded. Errors and credential requests go to progress and
// credentials (both may be null).
class IBootstrapperProgress;
class IDownloadCredentials;

bool IsInternetAvailable(IBootstrapperProgress* progress, IDownloadCredentials* credentials);
