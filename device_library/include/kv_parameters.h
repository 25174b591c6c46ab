/* Parameter groups, the parameter function table, the raw parameter list and parameter
 * storage. Included by kv_standard.h. */
#ifndef KV_PARAMETERS_H
#define KV_PARAMETERS_H
#endif
