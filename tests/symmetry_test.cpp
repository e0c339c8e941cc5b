// Tests of the symmetry module.
