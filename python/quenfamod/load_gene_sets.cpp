// load_gene_sets_py: gene sets read and checked once, for the analyses of
// many ranked lists against them.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arguments.hpp"
#include "boundary.hpp"
#include "entry_points.hpp"
#include "loaded_gene_sets.hpp"
#include "quenfa/api/analysis.hpp"

namespace quenfamod {

namespace {

// The name tags every capsule made here and is checked by convert_pathway_source, so a capsule
// from elsewhere is not mistaken for loaded gene sets.
constexpr const char* kCapsuleName = "quenfamod.loaded_gene_sets";

// The capsule's destructor deletes the heap SharedPathways and so drops one reference; the sets
// stay alive while an analysis still shares them.
void free_loaded(PyObject* capsule) {
  delete static_cast<quenfa::api::SharedPathways*>(PyCapsule_GetPointer(capsule, kCapsuleName));
}

constexpr const char* kParameters[] = {"gene_sets"};
// One parameter, gene_sets, given by position or by keyword.
const ParameterSignature kSignature{"load_gene_sets_py", kParameters, 1};

// A GMT path (str) or (name, description, genes) tuples.
bool convert_path_or_pathways(PyObject* obj, quenfa::api::PathwaySource& out) {
  // A str is taken as a file path; anything else must convert as a sequence of tuples.
  if (PyUnicode_Check(obj)) {
    std::string path;
    if (!convert_path(obj, path)) return false;
    out = std::move(path);
    return true;
  }
  quenfa::PathwayDb pathways;
  if (!convert_pathways(obj, pathways)) return false;
  out = std::move(pathways);
  return true;
}

PyObject* load_gene_sets(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded_call([&]() -> PyObject* {
    std::vector<PyObject*> slots;
    quenfa::api::PathwaySource source;
    if (!bind_arguments(kSignature, args, nargs, kwnames, slots) ||
        !convert_arg(kSignature, slots, 0, convert_path_or_pathways, source)) {
      return nullptr;
    }
    // The GIL is released while the sets are read or checked and hashed; the source is moved in
    // and not used again.
    auto loaded = without_gil([&] { return quenfa::api::load_pathways(std::move(source)); });
    if (!loaded) return raise_error(loaded.failure());
    // held owns the SharedPathways until the capsule exists.
    auto held = std::make_unique<quenfa::api::SharedPathways>(std::move(loaded.value()));
    PyObject* capsule = PyCapsule_New(held.get(), kCapsuleName, free_loaded);
    // Ownership passes to the capsule only once it was created, so a failed PyCapsule_New frees
    // the sets and returns nullptr with its Python error set.
    if (capsule != nullptr) held.release();
    return capsule;
  });
}

}  // namespace

bool convert_pathway_source(PyObject* obj, quenfa::api::PathwaySource& out) {
  // A handle copies only the shared pointer, so its sets are neither read nor converted again;
  // anything else is converted as tuples.
  if (PyCapsule_IsValid(obj, kCapsuleName)) {
    out = *static_cast<quenfa::api::SharedPathways*>(PyCapsule_GetPointer(obj, kCapsuleName));
    return true;
  }
  quenfa::PathwayDb pathways;
  if (!convert_pathways(obj, pathways)) return false;
  out = std::move(pathways);
  return true;
}

// The function is cast through void(*)() to PyCFunction, and the FASTCALL and KEYWORDS flags tell
// the interpreter its real signature.
PyMethodDef load_gene_sets_def = {
    "load_gene_sets_py",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(load_gene_sets)),
    METH_FASTCALL | METH_KEYWORDS | METH_STATIC,
    "load_gene_sets_py(gene_sets)\n--\n\n"
    "Gene sets read and checked once, for analysing many ranked lists against them:\n"
    "gene_sets is the path of a GMT file (a str) or a sequence of (name, description,\n"
    "genes) tuples as run_gsea_sets_py takes. Returns an opaque handle to pass as the\n"
    "pathways of run_gsea_sets_py, which then neither reads nor converts the sets\n"
    "again; results are those of run_gsea_py on the file or run_gsea_sets_py on the\n"
    "tuples, including which decor cache serves them. The file is read with the GIL\n"
    "released. Raises OSError when the file cannot be read, ValueError or TypeError\n"
    "for sets that cannot be written as GMT text.\n"};

}  // namespace quenfamod
