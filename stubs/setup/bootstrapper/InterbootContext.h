#pragma once
// A small name/value store that survives a reboot: REG_SZ values directly
// under HKEY_CURRENT_USER\<keyPath>, read and written through the ANSI
// registry functions. Integers are stored as decimal text. Not locked: one
// thread at a time. Nothing here throws.
#include "platform/core/Holders.h"
#include <windows.h>
#include <string>
#include <utility>

// Results of the store's operations.
enum InterbootResult : int {
    kInterbootOk = 0,
    kInterbootFailed = 1,     // key or value cannot be read, written or deleted
    kInterbootNotNumber = 2,  // GetInt: the text is not a whole decimal number
    kInterbootExists = 3,     // SetString: a value of that name exists (kept)
};

class InterbootContext {
public:
    // Called from the destructor, before the key is deleted.
    using CloseCallback = void (*)(InterbootContext& store, void* closeContext);

    // A walk over the values of the key in registry order. Holds the key
    // open for reading (no handle when the key cannot be opened: such an
    // iterator yields nothing and equals End).
    class Iterator {
    public:
        Iterator(const std::string& keyPath, int index);
        virtual ~Iterator() = default;
        Iterator(Iterator&&) = default;
        Iterator& operator=(Iterator&&) = default;

        // Moves to the next index.
        virtual Iterator& Next();
        // The value at the index as (name, data); both empty when it cannot
        // be read.
        virtual std::pair<std::string, std::string> Current() const;
        // Same kind tag, key path and index.
        virtual bool Equals(const Iterator& other) const;
        bool NotEquals(const Iterator& other) const { return !Equals(other); }
        virtual int KindTag() const { return 0; }
        const std::string& KeyPath() const { return keyPath_; }
        int Index() const { return index_; }

        Iterator& operator++() { return Next(); }
        std::pair<std::string, std::string> operator*() const { return Current(); }
        bool operator==(const Iterator& other) const { return Equals(other); }
        bool operator!=(const Iterator& other) const { return NotEquals(other); }

    private:
        std::string keyPath_;
        int index_ = 0;
        ScopedRegKey key_;
    };

    // keyPath is below HKEY_CURRENT_USER. onClose is called at destruction
    // only when closeContext is not null.
    explicit InterbootContext(const char* keyPath = "InterbootContext", CloseCallback onClose = nullptr,
                              void* closeContext = nullptr, bool deleteKeyOnClose = false);
    // Calls onClose (see above), then deletes the key when deleteKeyOnClose.
    virtual ~InterbootContext();
    InterbootContext(const InterbootContext&) = delete;
    InterbootContext& operator=(const InterbootContext&) = delete;

    // SetString with the decimal text ("-" first when negative).
    virtual int SetInt(const char* name, int value);
    // kInterbootOk when written (key created when missing); kInterbootExists
    // when the value exists (not overwritten); kInterbootFailed when the key
    // cannot be created or the value written.
    virtual int SetString(const char* name, const char* text);
    // kInterbootOk with the number; kInterbootNotNumber (value left alone)
    // when the text is not a whole decimal number. A missing value reads as
    // 0 with kInterbootOk.
    virtual int GetInt(const char* name, int* value);
    // kInterbootOk with the text; kInterbootFailed with text emptied when the
    // key or the value cannot be read.
    virtual int GetString(const char* name, std::string* text);
    // kInterbootOk when deleted, kInterbootFailed otherwise.
    virtual int DeleteValue(const char* name);
    // An iterator at index 0, and one at the number of values (index 0 when
    // the key cannot be opened or counted).
    virtual Iterator Begin() const;
    virtual Iterator End() const;
    Iterator begin() const { return Begin(); }
    Iterator end() const { return End(); }

    const std::string& GetKeyPath() const { return keyPath_; }
    bool GetDeleteKeyOnClose() const { return deleteKeyOnClose_; }
    void SetDeleteKeyOnClose(bool deleteKey) { deleteKeyOnClose_ = deleteKey; }

private:
    std::string keyPath_;
    CloseCallback onClose_;
    bool deleteKeyOnClose_;
    void* closeContext_;
};
