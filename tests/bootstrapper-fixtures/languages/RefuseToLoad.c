/* The entry point of a language library that must never run: a library whose
   entry point fails cannot be loaded as code, only as resources. */
int __stdcall RefuseToLoad(void* instance, unsigned long reason, void* reserved) {
    (void)instance;
    (void)reason;
    (void)reserved;
    return 0;
}
