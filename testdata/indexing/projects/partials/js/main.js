import tiny from 'tinylib';
import { helper } from './helper.js';
helper(tiny);
