// Gene sets as run_gsea_sets_py takes them: tuples, or a handle that
// load_gene_sets_py made.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "quenfa/api/analysis.hpp"

namespace quenfamod {

// A handle of load_gene_sets_py (shared, not copied) or a sequence of
// (name, description, genes) tuples.
bool convert_pathway_source(PyObject* obj, quenfa::api::PathwaySource& out);

}  // namespace quenfamod
