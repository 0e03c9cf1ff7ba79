// Marks the module's entry points. The module is built with hidden
// visibility; only what carries this mark is exported from it.

#ifndef DORVANI_BREL_SERVER_SRC_BREL_EXPORT_H_
#define DORVANI_BREL_SERVER_SRC_BREL_EXPORT_H_

#define BREL_EXPORT __attribute__((visibility("default")))

#endif  // DORVANI_BREL_SERVER_SRC_BREL_EXPORT_H_
