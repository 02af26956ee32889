#include "results.hpp"

#include <string>
#include <unordered_map>

#include "boundary.hpp"
#include "py_ref.hpp"

namespace quenfamod {

namespace {

PyObject* optional_float(const std::optional<double>& value) {
  return value ? PyFloat_FromDouble(*value) : Py_NewRef(Py_None);
}

PyObject* str_from(const std::string& text) {
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

// Sets `key` to `value` (a new reference, stolen); false on failure.
bool set_item(PyObject* dict, const char* key, PyObject* value) {
  if (value == nullptr) return false;
  const int rc = PyDict_SetItemString(dict, key, value);
  Py_DECREF(value);
  return rc == 0;
}

// One str per gene name for all the records of a call, interned: a gene is in
// many leading edges (and in those of many calls), and each list shares the
// one object instead of holding a copy of its own.
class GeneNames {
 public:
  // A new reference to the str of `name`, or nullptr with an exception set.
  PyObject* get(const std::string& name) {
    auto [slot, added] = names_.try_emplace(name);
    if (added) {
      PyObject* text = str_from(name);
      if (text == nullptr) {
        names_.erase(slot);
        return nullptr;
      }
      PyUnicode_InternInPlace(&text);
      slot->second = PyRef(text);
    }
    return Py_NewRef(slot->second.get());
  }

 private:
  std::unordered_map<std::string, PyRef> names_;
};

PyObject* leading_edge_to_py(const std::vector<std::string>& genes, GeneNames& names) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(genes.size()));
  if (list == nullptr) return nullptr;
  for (std::size_t i = 0; i < genes.size(); ++i) {
    PyObject* gene = names.get(genes[i]);
    if (gene == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), gene);
  }
  return list;
}

PyObject* record_to_py(const quenfa::EnrichmentResult& r, GeneNames& names) {
  PyObject* dict = PyDict_New();
  if (dict == nullptr) return nullptr;
  const bool ok = set_item(dict, "pathway", str_from(r.pathway)) &&
                  set_item(dict, "size", PyLong_FromUnsignedLongLong(r.size)) &&
                  set_item(dict, "es", PyFloat_FromDouble(r.es)) &&
                  set_item(dict, "nes", optional_float(r.nes)) &&
                  set_item(dict, "pval", PyFloat_FromDouble(r.pval)) &&
                  set_item(dict, "padj", optional_float(r.padj)) &&
                  set_item(dict, "log2err", optional_float(r.log2err)) &&
                  set_item(dict, "leading_edge", leading_edge_to_py(r.leading_edge, names));
  if (!ok) {
    Py_DECREF(dict);
    return nullptr;
  }
  return dict;
}

}  // namespace

PyObject* results_to_py(std::vector<quenfa::EnrichmentResult>&& records) {
  std::vector<quenfa::EnrichmentResult> owned = std::move(records);
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(owned.size()));
  if (list == nullptr) return nullptr;
  GeneNames names;
  for (std::size_t i = 0; i < owned.size(); ++i) {
    PyObject* dict = record_to_py(owned[i], names);
    if (dict == nullptr) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), dict);
    owned[i] = {};  // release each record once converted
  }
  return list;
}

}  // namespace quenfamod
