/* Diagnostic frames of the sensor matrix. Included by kv_standard.h. */
#ifndef KV_DIAGNOSTICS_H
#define KV_DIAGNOSTICS_H
#endif
