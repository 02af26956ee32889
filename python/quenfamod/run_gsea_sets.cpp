// run_gsea_sets_py: the analysis of gene sets given in memory.
#include "analysis_arguments.hpp"
#include "entry_points.hpp"
#include "loaded_gene_sets.hpp"

namespace quenfamod {

// Built by analysis_method_def with convert_pathway_source as the converter of pathways, so the
// argument is either a handle of load_gene_sets_py, whose sets are shared and not converted again,
// or a sequence of tuples. The other analysis arguments and their docs come from
// QUENFAMOD_ANALYSIS_OPTIONS_SIGNATURE and QUENFAMOD_PROGRESS_DOC.
PyMethodDef run_gsea_sets_def =
    analysis_method_def<quenfa::api::PathwaySource, convert_pathway_source>(
        "run_gsea_sets_py", "pathways",
        "run_gsea_sets_py(ranks, pathways, " QUENFAMOD_ANALYSIS_OPTIONS_SIGNATURE
        ")\n--\n\n"
        "As run_gsea_py, with the gene sets given in memory: pathways is a handle of "
        "load_gene_sets_py, or a sequence of (name, description, genes) tuples, description a str "
        "or None, genes a sequence of str. The sets "
        "must read back unchanged from the GMT text they write as: one line per set, name, "
        "description (empty for None) and genes joined by tabs, ended by \"\\n\" (so a non-empty "
        "name, at least one gene, genes without surrounding white space, no tab or line break "
        "anywhere). The decor cache identifies them by the SHA-256 of that text in UTF-8, so a "
        "cache built from a GMT file holding exactly that text serves both "
        "entries.\n\n"
        "Returns one dict per gene set, as run_gsea_py does.\n\n" QUENFAMOD_PROGRESS_DOC);

}  // namespace quenfamod
