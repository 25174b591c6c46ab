/* The shared library is the kv_core archive linked whole; this unit only gives the
 * target a source of its own. */
typedef int kv_standard_translation_unit;
