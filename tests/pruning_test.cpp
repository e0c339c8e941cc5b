// Tests of the pruning module.
