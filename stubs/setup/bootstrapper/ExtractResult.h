#pragma once
// Result codes of the payload open, read and extraction operations. They are
// returned, never thrown; numbers are fixed and never reused.
enum ExtractResult : int {
    kExtractOk = 0,               // success, also "nothing to do"
    kExtractIoError = 2,          // seek, read or write failed, or no footer
    kExtractOutOfMemory = 3,      // a buffer could not be allocated
    kExtractNoModuleName = 4,     // the running module's name is unavailable
    kExtractBadFooter = 5,        // wrong magic or version, or malformed tables
    kExtractNoDiskSpace = 10,     // not enough space and the check did not clear it
    kExtractNoDecoder = 11,       // no decoder entry, or it could not be loaded
    kExtractTargetUnusable = 14,  // target volume missing, archive refused, decoder write failed,
                                  // a JAR not unpacked
    kExtractCancelled = 15,       // cancelled through the progress interface
    kExtractJarsCancelled = 17,   // JAR unpacking cancelled through its viewer
};
